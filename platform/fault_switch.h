// platform/fault_switch: "fail the nth call", the fault switch every recording backend and
// every fake offers for each kind of call it can fail.
//
// Offers, in namespace melodi:
//   FaultSwitch              one kind of call, counted while the switch is set
//   FaultSwitch::fail_at(n)  the nth call from now fails (1: the next one); 0: none
//   FaultSwitch::fails()     counts one call: true when it is the one to fail, which turns the
//                            switch off
// Not thread-safe: a backend counts its calls on the thread that makes them.
#pragma once

namespace melodi {

class FaultSwitch {
public:
  void fail_at(long n) { countdown_ = n; }
  bool fails() { return countdown_ > 0 && --countdown_ == 0; }

private:
  long countdown_ = 0;
};

} // namespace melodi
