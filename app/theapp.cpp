// What only the executable holds: the application object and main.
#include "app/plovante.h"

CPlovanteApp theApp;

int main(int argc, char **argv)
{
    return AfxWinMain(argc, argv);
}
