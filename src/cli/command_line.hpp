// Program entry: choosing between the interactive shell and the runner, and
// the runner's command-line grammar.
#pragma once

// Scans the arguments: with none (or only --debug) runs the interactive shell,
// otherwise hands everything to the runner. Returns the exit status.
int qz_shell_main(int argc, char** argv);

// Runs inline text (-c), one file, a project, or the plain loop; 0 or 1.
int quaze_runner_main(int argc, char** argv);
