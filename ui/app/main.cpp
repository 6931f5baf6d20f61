#include "windows/program.h"

int main(int argc, char** argv)
{
    return kousuan::RunProgram(argc, argv);
}
