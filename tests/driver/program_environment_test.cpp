// The environment read once at a program start: each value as the settings
// hold it, and a value that cannot be used refused in the one order of the
// reads, whatever else is wrong.

#include "driver/program_environment.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>

#include "driver_support.h"
#include "platform/fatal.h"
#include "platform/processors.h"
#include "spawn_program.h"

namespace {

using driver_test::ProgramVariables;
using Variables = std::map<std::string, std::string>;

// The message of the Fatal the read throws (status 1); "" when it reads.
std::string refusal(const Variables& values) {
    ProgramVariables set(values);
    try {
        (void)read_program_environment();
    } catch (const Fatal& f) {
        EXPECT_EQ(f.status, 1);
        return f.message;
    }
    return "";
}

TEST(ProgramEnvironment, NothingSetGivesTheDefaults) {
    for (const Variables& values : {Variables{}, Variables{{"MORVANE_SEED", ""},
                                                           {"MORVANE_KERNEL", ""},
                                                           {"MORVANE_THREADS", ""},
                                                           {"MORVANE_REPORT", ""},
                                                           {"MORVANE_REPORT_PLANES", ""},
                                                           {"MORVANE_SNAPSHOTS", ""},
                                                           {"MORVANE_DISPLAY", ""}}}) {
        ProgramVariables set(values);
        const ProgramEnvironment env = read_program_environment();
        EXPECT_FALSE(env.training.seed.has_value()) << "the clock seeds random weights";
        EXPECT_EQ(env.training.kernel, best_kernel_path());
        EXPECT_EQ(env.training.threads, processors_available());
        EXPECT_EQ(env.report, "");
        EXPECT_FALSE(env.report_planes.is_chosen());
        EXPECT_EQ(env.screen.snapshots, "");
        EXPECT_EQ(env.screen.display, "");
    }
}

TEST(ProgramEnvironment, EveryValueReachesItsSetting) {
    driver_test::ScratchDir dir;
    ProgramVariables set(Variables{{"MORVANE_SEED", "+42"},
                                   {"MORVANE_KERNEL", "reference"},
                                   {"MORVANE_THREADS", "3"},
                                   {"MORVANE_REPORT", "rep"},
                                   {"MORVANE_REPORT_PLANES", "4,0-2"},
                                   {"MORVANE_SNAPSHOTS", "pics"},
                                   {"MORVANE_DISPLAY", "tty"}});
    const ProgramEnvironment env = read_program_environment();
    EXPECT_EQ(env.training.seed, std::optional<uint16_t>(42));
    EXPECT_EQ(env.training.kernel, KernelPath::Reference);
    EXPECT_EQ(env.training.threads, 3);
    EXPECT_EQ(env.report, "rep");
    EXPECT_EQ(env.report_planes.components, (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(env.report_planes.text, "4,0-2");
    EXPECT_EQ(env.screen.snapshots, "pics");
    // The display name is the screen start's to refuse, in its own words.
    EXPECT_EQ(env.screen.display, "tty");
    EXPECT_TRUE(driver_test::files_here().empty()) << "reading makes no folder";

    for (const auto& [text, seed] : {std::pair{"0", 0}, std::pair{"65535", 65535}, std::pair{"007", 7}}) {
        ProgramVariables ends(Variables{{"MORVANE_SEED", text}});
        EXPECT_EQ(read_training_environment().seed, std::optional<uint16_t>(seed)) << text;
    }
}

// A seed the user meant to repeat a run with is never replaced by the clock.
TEST(ProgramEnvironment, AnUnusableSeedStops) {
    for (const char* seed : {"12x", "x12", "1.5", "-1", "65536", "99999999999999999999", " 7"}) {
        EXPECT_EQ(refusal({{"MORVANE_SEED", seed}}),
                  std::string("MORVANE_SEED=") + seed + ": not a whole number from 0 to 65535\n");
    }
}

TEST(ProgramEnvironment, TheFirstUnusableValueInReadingOrderIsTheOneNamed) {
    driver_test::ScratchDir dir;
    driver_test::write_file("taken", "a file\n");
    const std::string seed = "MORVANE_SEED=x: not a whole number from 0 to 65535\n";
    const std::string kernel = "MORVANE_KERNEL=sse9: not one of reference, portable, avx2, avx512\n";
    const std::string threads = "MORVANE_THREADS=0: not a whole number from 1 to 1024\n";
    const std::string planes =
        "MORVANE_REPORT_PLANES=1,x: at character 3, \"x\" is not a component number; give component numbers from 0 "
        "and ranges such as 10-20, separated by commas\n";
    const std::string snapshots = "MORVANE_SNAPSHOTS=taken: not a folder\n";
    const struct {
        Variables values;
        std::string message;
    } cases[] = {
        {{{"MORVANE_SNAPSHOTS", "taken"}, {"MORVANE_THREADS", "0"}, {"MORVANE_KERNEL", "sse9"}, {"MORVANE_SEED", "x"}},
         seed},
        {{{"MORVANE_SNAPSHOTS", "taken"}, {"MORVANE_THREADS", "0"}, {"MORVANE_KERNEL", "sse9"}}, kernel},
        {{{"MORVANE_SNAPSHOTS", "taken"}, {"MORVANE_THREADS", "0"}}, threads},
        {{{"MORVANE_SNAPSHOTS", "taken"}, {"MORVANE_REPORT_PLANES", "1,x"}}, planes},
        // Refused with no report to draw them as well.
        {{{"MORVANE_REPORT_PLANES", "1,x"}, {"MORVANE_REPORT", ""}}, planes},
        {{{"MORVANE_SNAPSHOTS", "taken"}, {"MORVANE_DISPLAY", "tty"}}, snapshots},
        {{{"MORVANE_SNAPSHOTS", "no/pics"}}, "MORVANE_SNAPSHOTS=no/pics: no folder no to make it in\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.values), c.message);
}

// What a trainer without a screen or a report reads: those are not looked at.
TEST(ProgramEnvironment, TrainingReadsOnlyItsOwnValues) {
    driver_test::ScratchDir dir;
    driver_test::write_file("taken", "a file\n");
    ProgramVariables set(Variables{{"MORVANE_SEED", "9"}, {"MORVANE_SNAPSHOTS", "taken"}, {"MORVANE_THREADS", "2"}});
    const TrainingEnvironment env = read_training_environment();
    EXPECT_EQ(env.seed, std::optional<uint16_t>(9));
    EXPECT_EQ(env.threads, 2);
}

// A choice of planes the report cannot use stops the program before it
// writes anything, in the words of the other values' refusals.
TEST(ProgramEnvironment, AnUnusableChoiceOfPlanesStopsTheProgramAtItsStart) {
    driver_test::ScratchDir dir;
    driver_test::write_file("a.run", "1\nr.out RAMDOM/S RAMDOM w.out 5 1 2 4 0.5 d.out\n");
    for (const auto& [text, why] : {std::pair{"0,5,10-2", "at character 5, the range 10-2 runs backwards"},
                                    std::pair{"0-300",
                                              "names 301 planes; at most 256 are drawn, so that the page "
                                              "stays quick to open"}}) {
        const driver_test::Finished f = driver_test::run_morvane(
            {"a.run"}, "/dev/null", {{"MORVANE_REPORT", "rep"}, {"MORVANE_REPORT_PLANES", text}});
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err, std::string("MORVANE_REPORT_PLANES=") + text + ": " + why + "\n");
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(driver_test::files_here(), std::vector<std::string>{"a.run"}) << text;
    }
}

// The choice reaches the page: the planes named and among the run's inputs
// are drawn, in order, and the page says which were left out.
TEST(ProgramEnvironment, TheChosenPlanesAreTheOnesOnThePage) {
    driver_test::ScratchDir dir;
    driver_test::write_file("a.run", "1\nr.out RAMDOM/S RAMDOM w.out 5 1 6 4 0.5 d.out\n");
    const driver_test::Finished f = driver_test::run_morvane(
        {"a.run"}, "/dev/null",
        {{"MORVANE_SEED", "1"}, {"MORVANE_REPORT", "rep"}, {"MORVANE_REPORT_PLANES", "4,1,3-5,9"}});
    ASSERT_EQ(f.status, 0) << f.err;
    const std::string page = driver_test::read_file("rep/index.html");
    // Each plane's heading follows its hover text.
    std::vector<std::string> headings;
    const std::string heading = "</title><text ";
    for (std::size_t at = page.find(heading); at != std::string::npos; at = page.find(heading, at + 1)) {
        const std::size_t from = page.find('>', at + heading.size()) + 1;
        headings.push_back(page.substr(from, page.find('<', from) - from));
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"component 1", "component 3", "component 4", "component 5"}));
    EXPECT_NE(page.find("MORVANE_REPORT_PLANES=4,1,3-5,9 chooses. Left out: 1 of the 5 chosen, from component 9 on, "
                        "past this run's 6 inputs (0 to 5)."),
              std::string::npos)
        << page.substr(page.find("Component planes"), 3000);
}

}  // namespace
