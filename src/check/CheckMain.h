#pragma once
// pelmark-check from its command line to its exit status: the program's
// main, and that of a test's own build of it with a kind of its own.

namespace pelmark::check {

int CheckMain(int argc, char** argv);

}  // namespace pelmark::check
