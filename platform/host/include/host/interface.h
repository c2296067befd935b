// Host SDK: interface servers.
//
// The interface virtuals come first in every derived class's table; the
// bases' destructors are protected and not virtual, so that a derived class
// can place its own virtual destructor after its other virtuals.
//
// Names the library calls: Interface_ID, InterfaceServer, GetInterface,
// BaseInterfaceServer.
// Names of this layer: BaseInterface, interface_count, interface_at.
#pragma once

/// An interface's identifier: two 32-bit words.
struct Interface_ID {
  unsigned int part_a = 0, part_b = 0;
  bool operator==(const Interface_ID& o) const { return part_a == o.part_a && part_b == o.part_b; }
};

/// An extension interface (opaque to this layer).
class BaseInterface;

/// An object that can be asked for interfaces.
class InterfaceServer {
 public:
  /// The interface with that id; null when the object has none.
  virtual BaseInterface* GetInterface(Interface_ID id);

 protected:
  InterfaceServer() = default;
  InterfaceServer(const InterfaceServer&) = default;
  InterfaceServer& operator=(const InterfaceServer&) = default;
  ~InterfaceServer() = default;
};

/// An interface server holding a list of extension interfaces.
class BaseInterfaceServer : public InterfaceServer {
 public:
  /// Number of extension interfaces held: 0 here.
  virtual int interface_count();
  /// Extension interface i: null here.
  virtual BaseInterface* interface_at(int i);

 protected:
  BaseInterfaceServer() = default;
  BaseInterfaceServer(const BaseInterfaceServer&) = default;
  BaseInterfaceServer& operator=(const BaseInterfaceServer&) = default;
  ~BaseInterfaceServer() = default;
};
