// pelmark-check: the table check of Pelmark for terminals and cron.

#include "check/CheckMain.h"

int main(int argc, char** argv)
{
    return pelmark::check::CheckMain(argc, argv);
}
