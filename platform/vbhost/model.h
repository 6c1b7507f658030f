// platform/vbhost/model: reading a control's model record: its checks, properties and events.
//
// Offers, in namespace melodi::vbhost:
//   check_model(model)        "" when model (not null) can be registered, else what is wrong:
//                             no procedure or class name, a property of an unknown type or
//                             whose field lies outside the record, an event parameter that is
//                             not ET_I2, a list without its terminator within 255 entries
//   Property                  a property's index and either its record or its standard number
//   properties(model)         every property, in list order
//   property_count(model), property_at(model, index)   the same one at a time, allocating
//                             nothing (index below the count)
//   find_property(model, name)   by name, without regard to case; standard ones by the
//                             host's names (Name, Index, hWnd, Parent, Tag, Left, Top)
//   events(model)             every event record, in list order (index = position)
//   find_event(model, name)   the event's index, or -1
//   field_width(type)         bytes of a DT_* field in the instance record; 0 for an unknown type
//   same_name(a, b)           names equal without regard to case (ASCII)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vbhost/vbapi.h"

namespace melodi::vbhost {

struct Property {
  uint16_t index;
  const vb::PROPINFO* info; // null for a standard property
  uintptr_t standard;       // its number (vb::STDPROP_*) when info is null
};

std::string check_model(const vb::MODEL* model);
std::vector<Property> properties(const vb::MODEL* model);
std::size_t property_count(const vb::MODEL* model);
Property property_at(const vb::MODEL* model, std::size_t index);
std::optional<Property> find_property(const vb::MODEL* model, std::string_view name);
std::vector<const vb::EVENTINFO*> events(const vb::MODEL* model);
int find_event(const vb::MODEL* model, std::string_view name);
std::size_t field_width(uint32_t type);
bool same_name(std::string_view a, std::string_view b);

} // namespace melodi::vbhost
