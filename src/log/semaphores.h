// The mailer's rescan semaphores, touched after a run that wrote messages.
#pragma once

// Creates or empties WGRESCAN.NOW and WMRESCAN.NOW in the semaphore folder,
// unless /NR was given, and says so.
void touchRescanSemaphores();
