// What the interpreter asks of the program around it.
//
// The interpreter and the builtins sit below the runner, the outside-program
// runners and the windows. They reach those only through these entries, which
// the upper layers install when the program starts: the runner installs the
// running entries (qz_runner_install_host), the window layer the event pump
// while a window exists. Layers that set only some entries copy the current
// ones first:
//
//     qz_host host = qz_current_host();
//     host.pump_events = my_pump;
//     qz_install_host(host);
#pragma once

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/scope.hpp"

struct qz_interpreter;

struct qz_host {
    // Runs the file at `path` in `scope` by its extension: a script, an outside
    // program or a document (the run and import statements). Quiet: errors are
    // returned in err, not printed.
    void (*run_file)(qz_error& err, qz_interpreter* interp, const std::string& path, qz_scope* scope,
                     bool quiet) = nullptr;
    // Runs the files named by paths, folders and manifests in one shared scope
    // (run with a list or a folder, run_project). Errors are returned in err.
    void (*run_project)(qz_error& err, qz_interpreter* interp, const std::vector<std::string>& paths,
                        qz_scope* scope) = nullptr;
    // Runs a Python file with its outside tool and waits for it; false with err
    // filled when it could not run or failed (run_python).
    bool (*run_python)(const std::string& path, qz_error& err) = nullptr;
    // Opens an existing file or folder with its associated program without
    // waiting; false with err filled on failure (launch_file, open_path).
    bool (*launch_path)(const std::string& path, qz_error& err) = nullptr;
    // Handles pending window events without blocking; the wait statement calls
    // it between its sleeps. Empty while no window exists.
    void (*pump_events)() = nullptr;
};

// The entries in force.
const qz_host& qz_current_host();
// Replaces every entry.
void qz_install_host(const qz_host& host);

// Each calls its entry; an entry that was never installed gives a runtime
// error (the pump does nothing).
void qz_host_run_file(qz_error& err, qz_interpreter* interp, const std::string& path, qz_scope* scope, bool quiet);
void qz_host_run_project(qz_error& err, qz_interpreter* interp, const std::vector<std::string>& paths, qz_scope* scope);
bool qz_host_run_python(const std::string& path, qz_error& err);
bool qz_host_launch_path(const std::string& path, qz_error& err);
void qz_host_pump_events();
