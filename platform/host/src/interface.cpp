/*
 * Default answers of the interface servers: no interface is found or listed.
 */
#include "host/interface.h"

BaseInterface* InterfaceServer::GetInterface(Interface_ID) { return nullptr; }
int BaseInterfaceServer::interface_count() { return 0; }
BaseInterface* BaseInterfaceServer::interface_at(int) { return nullptr; }
