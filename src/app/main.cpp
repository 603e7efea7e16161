// orvane: the dialog program that turns a folder of colour JPEG photographs
// into L, R, G and B FITS files.
#include "app/converter_app.h"

// The one application object, made before main runs.
CConverterApp theApp;

int main(int argc, char* argv[]) { return platform::AfxWinMain(argc, argv); }
