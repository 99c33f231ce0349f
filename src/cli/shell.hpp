// The interactive shell: banner, prompts, statement buffering, help and colon commands.
#pragma once

// Runs the shell until end of input, "exit" or "quit".
void qz_run_interactive_shell();
