// Secure storage: one checksummed blob per application.
#pragma once

int SecureStorageInit();
void SecureStorageStop();
