#pragma once
// Output files that are either complete or as they were. A regular file (or
// a name not yet taken) is written to a temporary in the same folder and
// renamed over the name only once every byte is on the disk; a failed write,
// a full disk, Ctrl-C or a kill leave the old file in place (at worst a stray
// temporary beside it). Devices, FIFOs and other special files are written
// straight, never replaced, and a name that stands for a descriptor the
// process holds (/dev/stdout, /dev/fd/N, ...) is written through it. A file
// whose folder takes no temporary is rewritten in place, with a notice.

#include <sys/types.h>

#include <cstdio>
#include <initializer_list>
#include <string>

struct OutputFile {
    std::string name;    // as the caller named it, for the messages
    std::string target;  // the file the temporary replaces (a symbolic link's file)
    std::string temp;    // the temporary being written; empty when writing straight
    FILE* fp = nullptr;
    int error = 0;  // errno of the first failed write

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // A file neither finished nor discarded (a fatal error unwinding) is discarded.
    ~OutputFile();
};

// Opens name for writing (creating it or, once finished, replacing it).
// False when it cannot be created; the caller reports that in its own words.
bool open_output(OutputFile& out, const char* name);

// A file that takes a name nobody holds yet: open_new_output makes its
// temporary beside name (whatever name is now, it is neither read nor
// followed), and after complete_output, claim_output_name gives it a name
// only if that name is free, so that no other file is ever replaced. 0 when
// the file took the name; otherwise the reason (EEXIST: taken) and the
// completed temporary stays for another name or discard_output.
bool open_new_output(OutputFile& out, const std::string& name);
int claim_output_name(OutputFile& out, const std::string& name);

// Whether open_output could open name now (its folder takes a temporary, or
// it is a descriptor, a device or a FIFO, or a file we may rewrite in place),
// without touching it: a run asks before it trains.
bool output_can_be_made(const char* name);

// Formatted output; a failure is kept for finish_output to report.
void output_printf(OutputFile& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes size bytes as they stand; after a failure the rest is skipped.
void output_write(OutputFile& out, const char* data, size_t size);

// Flushes, syncs and closes the file and puts it in place of the name; true
// when it is there. After any failure the temporary is removed, the named
// file stays as it was and failure holds "error writing NAME: REASON".
[[nodiscard]] bool finish_output(OutputFile& out, std::string& failure);

// finish_output in two steps, so that several files can be completed before
// any of them replaces its name. complete_output flushes, syncs and closes
// (a failure discards the file, as finish_output does); place_output renames
// the completed temporary over the name.
[[nodiscard]] bool complete_output(OutputFile& out, std::string& failure);
[[nodiscard]] bool place_output(OutputFile& out, std::string& failure);
// place_output for each of files in turn, with no ending signal between
// them: a set is replaced whole (or, after a failed rename, up to it).
[[nodiscard]] bool place_outputs(std::initializer_list<OutputFile*> files, std::string& failure);

// finish_output for a file the program cannot go on without (a run's own
// files): a failure ends the program (Fatal, status 1) with
// "error writing NAME: REASON\n".
void finish_output_or_stop(OutputFile& out);
void complete_output_or_stop(OutputFile& out);
void place_output_or_stop(OutputFile& out);

// Closes the file and removes the temporary (completed or not); the named
// file stays as it was.
void discard_output(OutputFile& out);
