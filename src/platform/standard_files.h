// The standard descriptors of a program: 0, 1 and 2 must be open before it
// opens anything, or the first file it opens (the mailer's log, a new
// SETUP.WG) would take the place of its console and receive its text.
#pragma once

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for
// reading, 1 and 2 for writing). Call it first in main. False when one could
// not be opened: the program must then end without opening anything.
bool openStandardFiles();
