// SPDX-License-Identifier: MIT
// Runs a program as a child process with resource limits: a cap on the size of files it writes
// (a full disk without filling one), a cap on its memory, a time-out that kills a hang, and its
// peak memory afterwards.
#pragma once

#include "e2e/fixtures.h"
#include "test_support/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fixtures
{
struct TProcessLimits
{
    std::uint64_t MaxFileBytes = 0;    // RLIMIT_FSIZE when not 0 (ulimit -f)
    int TimeoutSeconds = 300;          // the child is killed after this long (a hang)
    bool ClosedOutput = false;         // standard output is a pipe nobody reads ("| head -0")
    std::uint64_t MaxAddressBytes = 0; // RLIMIT_AS when not 0 (ulimit -v): memory runs out
};

struct TProcessResult
{
    int Status = -1;        // exit status; -1 when the child did not exit normally
    int Signal = 0;         // the signal that ended the child, 0 when it exited
    bool TimedOut = false;  // killed because it ran past the time-out
    long PeakMemoryKiB = 0; // largest resident set of the child
    std::string Out;        // standard output
    std::string Err;        // standard error
};

// Runs Arguments[0] with Arguments; standard output and error go to files in Scratch.
inline TProcessResult RunProcess(const std::vector<std::string>& Arguments,
                                 const test_support::TTempFolder& Scratch,
                                 const TProcessLimits& Limits = {})
{
    const std::string OutPath = Scratch / "stdout.txt";
    const std::string ErrPath = Scratch / "stderr.txt";
    std::vector<char*> Argv;
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);

    TProcessResult Result;
    const pid_t Child = ::fork();
    if (Child < 0)
        return Result;
    if (Child == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        const int Out = ::open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int Err = ::open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (Out < 0 || Err < 0 || ::dup2(Out, STDOUT_FILENO) < 0 || ::dup2(Err, STDERR_FILENO) < 0)
            ::_exit(126);
        int Pipe[2];
        if (Limits.ClosedOutput &&
            (::pipe(Pipe) != 0 || ::close(Pipe[0]) != 0 || ::dup2(Pipe[1], STDOUT_FILENO) < 0))
            ::_exit(126);
        if (Limits.MaxFileBytes != 0)
        {
            // SIGXFSZ keeps its default (ending the process): the program must ignore it itself,
            // so that the write fails (EFBIG) as on a full disk.
            const rlimit Size{Limits.MaxFileBytes, Limits.MaxFileBytes};
            ::setrlimit(RLIMIT_FSIZE, &Size);
        }
        if (Limits.MaxAddressBytes != 0)
        {
            const rlimit Address{Limits.MaxAddressBytes, Limits.MaxAddressBytes};
            ::setrlimit(RLIMIT_AS, &Address);
        }
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }

    int Status = 0;
    rusage Usage{};
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(Limits.TimeoutSeconds);
    while (true)
    {
        const pid_t Done = ::wait4(Child, &Status, WNOHANG, &Usage);
        if (Done == Child || (Done < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() > Deadline)
        {
            ::kill(Child, SIGKILL);
            ::wait4(Child, &Status, 0, &Usage);
            Result.TimedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(Status))
        Result.Status = WEXITSTATUS(Status);
    else if (WIFSIGNALED(Status))
        Result.Signal = WTERMSIG(Status);
    Result.PeakMemoryKiB = Usage.ru_maxrss;
    Result.Out = ReadText(OutPath);
    Result.Err = ReadText(ErrPath);
    return Result;
}
} // namespace fixtures
