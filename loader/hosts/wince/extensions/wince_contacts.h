// The contacts extension "n7qContacts": the device's address book over its Pocket Outlook
// store. Contacts are named by the store's object id, fields by number (0 to 14), and text
// crosses as narrow strings in the system code page.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"

enum : int32_t { kContactsFields = 15 };

// Registers "n7qContacts" (13 entries, all flags 0, ContactsInit / ContactsTerminate, 1 byte
// of globals).
void ExtRegisterContacts();
// Starts COM on the calling thread, makes the store's application object and logs on; 1 when
// any step fails (nothing is left made or started then).
int ContactsInit();
// Logs off and lets the application object go, and ends the thread's COM start.
void ContactsTerminate();

// Slots 0 and 3: 0.
N7Q_APPCALL int32_t ContactsReserved();
// The extension's last error, read and cleared.
N7Q_APPCALL int32_t ContactsGetError();
// Property 1: 1. Any other: error (1, 1) on the extension, result 1.
N7Q_APPCALL int32_t ContactsGetInt(int32_t property);
// The number of contacts, -1 on a store failure.
N7Q_APPCALL int32_t ContactsGetNumRecords();
// The id of the contact at position (from 0); -1 for a position outside the store or a store
// failure.
N7Q_APPCALL int32_t ContactsGetUID(int32_t position);
// 1 for the fields a write changes, 0 for 0, 4, 14 and the numbers that are no field.
N7Q_APPCALL int32_t ContactsIsFieldWritable(int32_t field);
// 1 when the field reads on that contact, 0 when it does not (field 14 never does); -1 for an
// unknown contact, a field outside 0 to 14 or a store failure.
N7Q_APPCALL int32_t ContactsGetNumEntries(int32_t id, int32_t field);
// The entries the field reports, -1 for a field outside 0 to 14.
N7Q_APPCALL int32_t ContactsGetFieldEntryCount(int32_t field);
// 0 with the field's text in buffer (cleared over its whole size first; at most size - 1
// bytes, terminated); 1 on any failure, which leaves the buffer as it was: no buffer, a size
// below 1, an unknown contact, field 14 or outside 0 to 14, an entry the field does not have,
// a store failure.
N7Q_APPCALL int32_t ContactsGetField(int32_t id, int32_t field, int32_t entry, char* buffer, int32_t size);
// 0 once the contact was saved (fields 0, 4 and 14 and entries a field does not have change
// nothing but still save); 1 without text, for an unknown contact, a field outside 0 to 14 or
// a store failure.
N7Q_APPCALL int32_t ContactsSetField(int32_t id, int32_t field, int32_t entry, const char* text);
// A new contact holding "_NEW_" in field 1: its id; 1 on failure (which a contact of id 1
// cannot be told from).
N7Q_APPCALL int32_t ContactsCreate();
// 0 deleted, 1 unknown contact or store failure.
N7Q_APPCALL int32_t ContactsDelete(int32_t id);
