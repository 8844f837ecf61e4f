// The entry point of fx.
#include "run/run.h"

int main(int argc, char** argv)
{
    fxMain(argc, argv);
}
