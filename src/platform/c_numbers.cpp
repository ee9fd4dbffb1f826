#include "platform/c_numbers.h"

namespace {

// Made once and never freed: threads may hold it at any time.
locale_t c_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

}  // namespace

CNumbersOnThisThread::CNumbersOnThisThread() : previous_(c_locale() ? uselocale(c_locale()) : locale_t(nullptr)) {}

CNumbersOnThisThread::~CNumbersOnThisThread() {
    if (previous_) uselocale(previous_);
}
