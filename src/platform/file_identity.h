#pragma once
// Whether two names stand for one file, by what they hold rather than how
// they are spelled: the same device and inode for files that exist (a name
// under /proc or /dev/shm and a descriptor name too), the same path once
// resolved (symbolic links followed) for names not yet taken. Devices, FIFOs,
// sockets and folders take no part: they are written as they are.

#include <sys/types.h>

#include <string>
#include <vector>

struct FileIdentity {
    bool special = false;  // exists and is no regular file: takes no part
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;  // resolved, for a name not yet taken
};

// What name holds now; a descriptor name (descriptor_name.h) holds what its
// descriptor does.
FileIdentity identify_file(const char* name);
// What an open descriptor holds.
FileIdentity identify_descriptor(int fd);
bool is_same_file(const FileIdentity& a, const FileIdentity& b);

// Files no other writer of the program may replace (the run file, the
// inputs and outputs of the runs read so far). Names are looked at again at
// each check, as a file not yet written may exist by then.
struct GuardedFiles {
    std::vector<FileIdentity> held;  // open ones, by their descriptor
    std::vector<std::string> names;
};

void guard_name(GuardedFiles& guarded, const std::string& name);
// True when writing name would replace a guarded file; which then holds
// that file's guarded name ("" for a held one).
bool is_guarded(const GuardedFiles& guarded, const char* name, std::string& which);
