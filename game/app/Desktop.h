#pragma once

// The windowed game (SDL front end): runs until the window closes and answers
// the process's exit status.
int RunDesktop(int argc, char** argv);
