#pragma once
// Numbers in text are read and written as in the C locale ("0.5", never
// "0,5"), whatever locale the process was given: an interpreter that loads
// the libraries may have set another one (Python's locale.setlocale), and
// the run files, data files, screen texts and report tables are the same
// text in every locale.

#include <locale.h>

// While it lives, the calling thread reads and writes numbers (strtof,
// strtod, printf and the rest) in the C locale; other threads keep theirs.
// Threads started meanwhile start in the process locale, so the code they
// run formats and reads numbers without the C library's locale.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread();
    ~CNumbersOnThisThread();
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t previous_;
};
