// The device's contacts store as a test seeds and reads it: contacts in collection order, each
// an object id with texts by property accessor; the object id the next saved new contact
// takes; the logons. Every method of the store's objects is logged by "Interface::Method"
// and fails through WinceFailCall by that name; the property calls are logged as
// "IContact::get_Property" and "IContact::put_Property" with the accessor as first argument.
// The objects count in WinceComLiveObjects.
#pragma once

#include <string>

namespace wce {

// Appends a contact with the next object id (which then moves on by one); its id.
LONG WinceContactAdd();
// Sets (or with null clears) a property's text; false for an unknown contact or accessor.
bool WinceContactSet(LONG oid, int accessor, const WCHAR* text);
// A property's text ("" when never set); false for an unknown contact or accessor.
bool WinceContactGet(LONG oid, int accessor, std::u16string* text);
int WinceContactCount();
LONG WinceContactOidAt(int index);  // 0-based; 0 past the end
// The object id the next contact takes (a reset starts at 1).
void WinceContactSetNextOid(LONG oid);
// Application objects logged on now.
int WincePoomLogons();

}  // namespace wce
