// Test entry point: the tests run inside this executable, which is also the host.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "host.h"
#include "scaled_child.h"

// A crash ends the test at once with its exception code, instead of waiting in Wine's debugger
// until CTest's timeout.
static LONG WINAPI reportCrash(EXCEPTION_POINTERS* info)
{
    fprintf(stderr, "crash: exception 0x%08lx at %p\n", info->ExceptionRecord->ExceptionCode,
            info->ExceptionRecord->ExceptionAddress);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

int main(int argc, char** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
    ::testing::InitGoogleTest(&argc, argv);
    // A run the scaling tests started, at the DPI they set, checks that DPI and nothing else;
    // every other run leaves those checks out, as the DPI they need is not the prefix's.
    std::string filter = GTEST_FLAG_GET(filter);
    if (getenv(SCALED_DPI_VARIABLE) != nullptr) {
        // The host declares itself before it makes any window, as a DPI-aware host does.
        host::declareDpiAware();
        filter = std::string(SCALED_CHILD_SUITE) + ".*";
        // The DPI was read as this process started: the setting may be put back now.
        const char* started = getenv(SCALED_STARTED_VARIABLE);
        HANDLE event = started != nullptr ? OpenEventA(EVENT_MODIFY_STATE, FALSE, started) : nullptr;
        if (event != nullptr) {
            SetEvent(event);
            CloseHandle(event);
        }
    } else {
        filter += filter.find('-') == std::string::npos ? "-" : ":";
        filter += std::string(SCALED_CHILD_SUITE) + ".*";
    }
    GTEST_FLAG_SET(filter, filter);
    return RUN_ALL_TESTS();
}
