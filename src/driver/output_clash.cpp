#include "driver/output_clash.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "net/patterns.h"
#include "net/weights.h"

namespace {

struct Identity {
    bool special = false;  // exists and is no regular file: takes no part
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;  // resolved, for a name not yet taken
};

bool same(const Identity& a, const Identity& b) {
    if (a.special || b.special || a.exists != b.exists) return false;
    return a.exists ? a.dev == b.dev && a.ino == b.ino : a.path == b.path;
}

Identity from_stat(const struct stat& st) {
    Identity id;
    id.special = !S_ISREG(st.st_mode);
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
}

// Where writing name would create a file: a dangling symbolic link creates
// the file it names, so the chain is followed before the path is resolved.
std::string resolved_path(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat lst;
        if (lstat(p.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal().string() : r.string();
}

Identity identify(const char* name) {
    // /dev/stdout and the like name whatever a descriptor holds, a regular
    // file too: they are written as they are.
    if (std::strncmp(name, "/dev/", 5) == 0 || std::strncmp(name, "/proc/", 6) == 0) {
        Identity special;
        special.special = true;
        return special;
    }
    struct stat st;
    if (stat(name, &st) == 0) return from_stat(st);
    Identity id;
    id.path = resolved_path(name);
    return id;
}

struct Named {
    int field;  // 0: the run file
    const char* name;
    Identity id;
};

}  // namespace

void refuse_clashing_outputs(FILE* fpRun, const std::string& runFileName, int record, const RunRecord& rec) {
    // The inputs that exist; one that does not gets its own message when it is read.
    std::vector<Named> inputs;
    struct stat st;
    if (fpRun && fstat(fileno(fpRun), &st) == 0) inputs.push_back({0, runFileName.c_str(), from_stat(st)});
    if (!synthetic_patterns(rec.szPattern)) inputs.push_back({2, rec.szPattern, identify(rec.szPattern)});
    if (!is_random_weights(rec.szWeights)) inputs.push_back({3, rec.szWeights, identify(rec.szWeights)});

    const Named outputs[] = {{1, rec.szResults, identify(rec.szResults)},
                             {4, rec.szWeightsOut, identify(rec.szWeightsOut)},
                             {10, rec.fich_dead, identify(rec.fich_dead)}};
    for (size_t k = 0; k < 3; ++k) {
        const Named& out = outputs[k];
        for (const Named& in : inputs) {
            if (!in.id.exists || !same(out.id, in.id)) continue;
            if (in.field == 3 && out.field == 4) continue;  // a map continued in place
            if (in.field == 0) bad_field(runFileName, record, out.field, std::string(out.name) + " is the run file");
            bad_field(runFileName, record, out.field,
                      std::string(out.name) + " is the same file as field " + std::to_string(in.field) + " (" +
                          FIELD_NAMES[in.field - 1] + "), which the run reads");
        }
        for (size_t j = 0; j < k; ++j)
            if (same(out.id, outputs[j].id))
                bad_field(runFileName, record, out.field,
                          std::string(out.name) + " is the same file as field " + std::to_string(outputs[j].field) +
                              " (" + FIELD_NAMES[outputs[j].field - 1] + "); each output needs a file of its own");
    }
}
