// Secure storage: the module row runs; the blob store arrives with its service.
#include "files/secure_storage.h"

int SecureStorageInit() { return 0; }
void SecureStorageStop() {}
