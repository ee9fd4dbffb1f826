/*
 * Turns the MORVANE_ environment variables into the settings a program start is built from. The
 * training part (seed, kernel path, thread count) can be read by itself and is what Program's
 * constructor takes. The full read fills that part first, then adds the report and screen
 * settings. No result is kept here between calls, so a second read can print the kernel message
 * again.
 */
#include "driver/program_environment.h"

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/processors.h"
#include "platform/snapshot_keys.h"

namespace {

std::optional<uint16_t> seed_from_environment() {
    long value = 0;
    // The bounds are those of uint16_t, so the cast loses nothing. 0 is a valid seed, hence
    // nullopt for none.
    if (!environment_whole_number("MORVANE_SEED", 0, 65535, value)) return std::nullopt;
    return uint16_t(value);
}

// Parses into a throwaway choice: the check and the real read share one parser and cannot
// disagree.
std::string plane_choice_problem(const std::string& text) {
    PlaneChoice unused;
    return read_plane_choice(text, unused);
}

PlaneChoice planes_from_environment() {
    PlaneChoice choice;
    if (const char* text = environment_checked("MORVANE_REPORT_PLANES", plane_choice_problem))
        read_plane_choice(text, choice);
    return choice;
}

std::string text_from_environment(const char* name) {
    const char* text = environment_text(name);
    // Callers cannot tell an unset variable from an empty one.
    return text ? text : "";
}

}  // namespace

KernelPath kernel_path_from_environment() {
    const KernelPath best = best_kernel_path();
    const KernelPath paths[] = {KernelPath::Reference, KernelPath::Portable, KernelPath::Avx2, KernelPath::Avx512};
    // Names go in the order of paths, so the index selects the path: 2 gives Avx2. Extend both
    // lists together.
    const int k = environment_choice("MORVANE_KERNEL", {kernel_path_name(paths[0]), kernel_path_name(paths[1]),
                                                        kernel_path_name(paths[2]), kernel_path_name(paths[3])});
    if (k < 0) return best;
    const KernelPath path = paths[k];
    if (kernel_path_available(path)) return path;
    // A name this processor cannot run is no mistake in the setting: the
    // same setting runs elsewhere.
    sayf("MORVANE_KERNEL=%s: this processor cannot run it; using %s\n", kernel_path_name(path), kernel_path_name(best));
    return best;
}

int default_thread_count() {
    long n = 0;
    // MAX_THREADS limits only the setting, not the processor count returned below.
    if (environment_whole_number("MORVANE_THREADS", 1, MAX_THREADS, n)) return int(n);
    return processors_available();
}

TrainingEnvironment read_training_environment() {
    TrainingEnvironment env;
    env.seed = seed_from_environment();
    env.kernel = kernel_path_from_environment();
    env.threads = default_thread_count();
    return env;
}

ProgramEnvironment read_program_environment() {
    ProgramEnvironment env;
    env.training = read_training_environment();
    env.report = text_from_environment("MORVANE_REPORT");
    env.report_planes = planes_from_environment();
    const char* snapshots = environment_checked("MORVANE_SNAPSHOTS", snapshot_folder_problem);
    // A std::string must not be assigned a null pointer, so null becomes empty text.
    env.screen.snapshots = snapshots ? snapshots : "";
    env.screen.display = text_from_environment("MORVANE_DISPLAY");
    return env;
}
