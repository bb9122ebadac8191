#pragma once
// Writes a benchmark's input files in a child process with a GUI application
// (offscreen; PDFs need one for their fonts), so the parent's peak memory is
// that of reading alone.

#include <QGuiApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

template <class Write>
bool write_in_gui_child(int argc, char** argv, Write write)
{
    const pid_t child = fork();
    if (child == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        write();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "writing the input files failed\n");
        return false;
    }
    return true;
}
