// The Windows CE socket tests' own network (apart from their sources: the machine's socket
// headers clash with the layer's WinSock names).
#include "private_network.h"

std::string WincePrivateNetwork() { return n7q_test::PrivateNetwork(); }
