// What only the executable holds: the GTK backend chosen before the
// application object is constructed (its constructor may already show the
// already-running box), the application object, and main.
#include "app/plovante.h"

static const BOOL s_bGtkBackend = AfxUseGtkBackend();

CPlovanteApp theApp;

int main(int argc, char **argv)
{
    (void)s_bGtkBackend;
    return AfxWinMain(argc, argv);
}
