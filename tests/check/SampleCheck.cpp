// pelmark-check with the tests' own kind of damage registered after the
// program's: the same program otherwise, to the byte.

#include "check/CheckMain.h"
#include "repair/kinds/Kinds.h"
#include "support/SampleKind.h"

int main(int argc, char** argv)
{
    pelmark::RegisterKind(pelmark::test::SampleKind());
    pelmark::RegisterKind(pelmark::test::SampleTableKind());
    return pelmark::check::CheckMain(argc, argv);
}
