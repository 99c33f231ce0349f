/*
 * Turns the program's arguments into one way of running: the interactive shell, inline source, a
 * single file, a project, or the runner's own loop. qz_shell_main() makes the first choice and
 * passes the untouched argument list on, so the runner scans it again from the start. The script
 * arguments are stored before the code that may read them is started. The runner's interpreter is
 * fetched before the scan and reset after the run.
 */
#include "cli/command_line.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "cli/repl.hpp"
#include "cli/shell.hpp"
#include "platform/os.hpp"
#include "run/project.hpp"
#include "run/runner.hpp"
#include "runtime/state.hpp"

int qz_shell_main(int argc, char** argv) {
    bool other_argument = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") == 0)
            qz_state_global().debug = true;
        else
            other_argument = true;
    }
    // The runner sees --debug a second time, which does no harm because it only sets the same flag
    // again.
    if (other_argument) return quaze_runner_main(argc, argv);
    qz_run_interactive_shell();
    return 0;
}

namespace {

// Runs one operand: a folder or manifest as a project, anything else as a file.
int run_single(const std::string& operand, bool as_project) {
    // The braces make a list of one operand, as projects take several.
    if (as_project || qz_is_project_manifest_or_dir(operand)) return quaze_run_project({operand}, nullptr, false);
    return quaze_run(operand, nullptr, nullptr, false);
}

// argv() prefers the interpreter's list and falls back to the global one, so both are set to the
// same values.
void give_script_args(const std::vector<std::string>& args) {
    qz_state_set_script_args(args);
    qz_runner_get_interpreter()->script_args = args;
}

int run_command_line(int argc, char** argv) {
    std::vector<std::string> operands, script_args;
    bool project = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--debug") {
            qz_state_global().debug = true;
        } else if (arg == "--project" || arg == "-p") {
            project = true;
        } else if (arg == "--") {
            // Everything after "--" goes to the script unread, even words that look like options.
            for (int j = i + 1; j < argc; ++j) script_args.emplace_back(argv[j]);
            break;
        } else if (arg == "-c" && i + 1 < argc) {
            // Inline source runs at once and ends the scan, so later words are not looked at. A
            // "-c" with nothing after it does not get here and counts as an operand.
            std::string source = argv[i + 1];
            return quaze_run("<inline>", &source, nullptr, false);
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.empty()) {
        qz_state_set_script_args(script_args);
        return quaze_repl(nullptr);
    }
    if (operands.size() == 1) {
        // The script's own name comes first, so for "main -- x" the arguments are "main" and "x".
        std::vector<std::string> args = {operands[0]};
        args.insert(args.end(), script_args.begin(), script_args.end());
        give_script_args(args);
        return run_single(operands[0], project);
    }
    // Several operands can mean several files or one file with arguments; whether all of them
    // exist decides. One missing path is enough to settle it.
    bool all_exist = true;
    for (const std::string& op : operands) {
        if (!qz_os_stat(op).exists) {
            all_exist = false;
            break;
        }
    }
    // --project forces this reading even when a path is missing. The operands are project inputs
    // here, so only the words after "--" become script arguments.
    if (all_exist || project) {
        qz_state_set_script_args(script_args);
        return quaze_run_project(operands, nullptr, false);
    }
    // Only the first operand runs; the others are arguments for it.
    std::vector<std::string> args = operands;
    args.insert(args.end(), script_args.begin(), script_args.end());
    give_script_args(args);
    return run_single(operands[0], false);
}

}  // namespace

int quaze_runner_main(int argc, char** argv) {
    qz_runner_get_interpreter();
    // The status is kept aside so that the interpreter can be reset before returning.
    int status = run_command_line(argc, argv);
    qz_runner_reset_interpreter();
    return status;
}
