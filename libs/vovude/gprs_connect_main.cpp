// zelmo-gprs-connect: the connect script the GPRS dial gives pppd. pppd starts it through /bin/sh
// with the modem's port as standard input and output; its only argument is the path of a settings
// file (mode 0600) that holds the APN, so that no operator text is ever part of a command line.
#include "libs/vovude/gprs_dialogue.h"

int main(int argc, char** argv) {
    return vovude::ConnectHelperMain(argc, argv);
}
