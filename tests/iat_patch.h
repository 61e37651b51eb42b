// Replaces a function a loaded module imports, for fault injection and resource counting
// in tests: the plug-in under test stays the real, unmodified DLL on disk.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Points module's import of dll!function at replacement; returns the previous address,
// or NULL when the module does not import it.
void* patchImport(HMODULE module, const char* dll, const char* function, void* replacement);

// Whether module imports anything from dll (the standalone build imports no C runtime).
bool importsFrom(HMODULE module, const char* dll);

// Patches on construction and restores on destruction.
class ImportPatch {
public:
    ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    bool active() const { return original_ != nullptr; }
    void* original() const { return original_; }

private:
    HMODULE module_;
    const char* dll_;
    const char* function_;
    void* original_;
};

// Makes module's version query report another system, for as long as it lives.
class ReportedSystem {
public:
    ReportedSystem(HMODULE module, DWORD platform, DWORD major, DWORD minor = 0);
    bool active() const { return patch_.active(); }

private:
    ImportPatch patch_;
};

// Answers the module's look-ups of functions by name (its GetProcAddress import) while it lives: a
// listed name, of any library, gets its replacement, or NULL for a replacement of nullptr, as a
// system that lacks the function answers; every other name gets the real function. One at a time.
class LookupPatch {
public:
    struct Answer {
        const char* function;
        void* replacement;
    };
    LookupPatch(HMODULE module, std::initializer_list<Answer> answers);
    ~LookupPatch();
    LookupPatch(const LookupPatch&) = delete;
    LookupPatch& operator=(const LookupPatch&) = delete;
    bool active() const { return patch_.active(); }
    // Every USER32 name the module has looked up meanwhile, answered or not, in order.
    static const std::vector<std::string>& asked();

private:
    ImportPatch patch_;
};

// Counts every call module makes through its imports, by function name, while it lives: each slot
// is pointed at a small stub that adds one to its count and jumps on to the real function, so the
// plug-in runs as it would. One at a time.
class ImportCounter {
public:
    explicit ImportCounter(HMODULE module);
    ~ImportCounter();
    ImportCounter(const ImportCounter&) = delete;
    ImportCounter& operator=(const ImportCounter&) = delete;
    bool active() const { return stubs_ != nullptr; }
    void reset();
    // The calls since the last reset, as "library!function" and count, of the functions called.
    std::vector<std::pair<std::string, unsigned long long>> counts() const;
    // The calls to one function since the last reset, whichever library it comes from.
    unsigned long long count(const char* function) const;

private:
    struct Slot {
        std::string name;
        ULONG_PTR* slot;
        ULONG_PTR original;
    };
    std::vector<Slot> slots_;
    unsigned char* stubs_;
};
