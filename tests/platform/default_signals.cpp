// The signal tests check what the program does under the dispositions a
// terminal gives it. A shell without job control starts background commands
// with SIGINT and SIGQUIT ignored, and the exit clean-up rightly leaves an
// ignored signal alone; so the tests start from the defaults wherever they run.

#include <csignal>
#include <initializer_list>

namespace {

const bool signals_at_default = [] {
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
    return true;
}();

}  // namespace
