// The model record as the host reads it. Lists are walked only after check_model has found
// their terminators, so no walk runs past the control's data.
#include "platform/vbhost/model.h"

#include <algorithm>
#include <cctype>

namespace melodi::vbhost {
namespace {

// Validates a control's model record and then answers lookups of its properties and events.
// check_model comes first: it bounds both lists, then checks each record, and the lookups rely on
// that when they read names without a null test. A property entry is either a pointer to a record
// or a small number stored as its complement, and property_at is where the two are told apart.
// Positions in the lists serve as the indices that the host hands to the control.
constexpr std::size_t kMaxEntries = 255; // indices travel in a byte (VBM_HELP, nDefProp)
constexpr int16_t kMaxParms = 16;

struct StandardName {
  uintptr_t number;
  const char* name;
};

constexpr StandardName kStandardNames[] = {
    {vb::STDPROP_CTLNAME, "Name"},  {vb::STDPROP_INDEX, "Index"}, {vb::STDPROP_HWND, "hWnd"},
    {vb::STDPROP_PARENT, "Parent"}, {vb::STDPROP_TAG, "Tag"},     {vb::STDPROP_LEFTNORUN, "Left"},
    {vb::STDPROP_TOPNORUN, "Top"}};

bool is_standard(vb::PPROPINFO entry) {
  // Complements of 0 to 0xFF are the highest 256 pointer values, so one comparison separates them
  // from real records. The entry for Tag, ~25, lies in that range.
  return reinterpret_cast<uintptr_t>(entry) >= ~vb::STDPROP_LAST;
}

// The number of entries before the null terminator, or kMaxEntries + 1 when none is found.
template <typename Entry>
std::size_t count_entries(const Entry* list) {
  if (list == nullptr) return 0;
  std::size_t n = 0;
  // Reads at most 256 slots: 255 entries with the null in the last slot still pass, and a list
  // without a null there gives 256.
  while (n <= kMaxEntries && list[n] != nullptr)
    ++n;
  return n;
}

std::string check_property(const vb::MODEL* model, const vb::PROPINFO* info) {
  // Tested first because the later messages build on the name.
  if (info->npszName == nullptr) return "a property has no name";
  uint32_t type = info->fl & vb::DT_MASK;
  std::size_t width = field_width(type);
  if (width == 0) return std::string("property ") + info->npszName + " has an unknown type";
  bool has_field = (info->fl & (vb::PF_fSetData | vb::PF_fGetData)) != 0;
  // A field may end exactly at the record's end: with 8 bytes, a DT_LONG at offset 4 passes and
  // one at offset 6 is refused, as 10 exceeds 8. A property that works by messages alone has no
  // field to check.
  if (has_field && info->offsetData + width > model->cbCtlExtra)
    return std::string("property ") + info->npszName + " lies outside the instance record";
  return "";
}

std::string check_event(const vb::EVENTINFO* info) {
  if (info->npszName == nullptr) return "an event has no name";
  // A null type list is accepted only when there are no parameters.
  if (info->cParms < 0 || info->cParms > kMaxParms || (info->cParms > 0 && !info->npParmTypes))
    return std::string("event ") + info->npszName + " has a bad parameter list";
  for (int16_t i = 0; i < info->cParms; ++i) {
    if (info->npParmTypes[i] != vb::ET_I2)
      return std::string("event ") + info->npszName + " has a parameter of an unknown type";
  }
  return "";
}

} // namespace

std::size_t field_width(uint32_t type) {
  switch (type) {
  case vb::DT_HSZ: return sizeof(vb::HSZ);
  case vb::DT_HLSTR: return sizeof(vb::HLSTR);
  case vb::DT_SHORT:
  case vb::DT_BOOL: return sizeof(int16_t);
  case vb::DT_LONG: return sizeof(int32_t);
  default: return 0;
  }
}

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // The casts matter because tolower is undefined for negative values other than EOF, which a
    // plain char above 127 can be.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string check_model(const vb::MODEL* model) {
  if (model->pctlproc == nullptr) return "the model has no control procedure";
  if (model->npszClassName == nullptr || *model->npszClassName == '\0')
    return "the model has no class name";
  // Both lengths must be settled before the loops below, as the walks cap an endless list at 255
  // entries instead of reporting it.
  if (count_entries(model->npproplist) > kMaxEntries) return "the property list has no end";
  if (count_entries(model->npeventlist) > kMaxEntries) return "the event list has no end";
  for (const Property& p : properties(model)) {
    // A standard entry is a number, not an address, so there is no record to check.
    if (p.info == nullptr) continue;
    if (std::string why = check_property(model, p.info); !why.empty()) return why;
  }
  for (const vb::EVENTINFO* e : events(model)) {
    if (std::string why = check_event(e); !why.empty()) return why;
  }
  return "";
}

std::size_t property_count(const vb::MODEL* model) {
  return std::min(count_entries(model->npproplist), kMaxEntries);
}

Property property_at(const vb::MODEL* model, std::size_t index) {
  vb::PPROPINFO entry = model->npproplist[index];
  auto i = static_cast<uint16_t>(index);
  // Complementing again recovers the number. The index must be below the count: the null
  // terminator would come back with a null info and number 0, which reads as the standard Name.
  if (is_standard(entry)) return {i, nullptr, ~reinterpret_cast<uintptr_t>(entry)};
  return {i, entry, 0};
}

std::vector<Property> properties(const vb::MODEL* model) {
  std::vector<Property> out;
  const std::size_t count = property_count(model);
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(property_at(model, i));
  return out;
}

// Looked up at every property a host reads or writes, so it allocates nothing.
std::optional<Property> find_property(const vb::MODEL* model, std::string_view name) {
  const std::size_t count = property_count(model);
  for (std::size_t i = 0; i < count; ++i) {
    const Property p = property_at(model, i);
    if (p.info != nullptr) {
      // The first match in list order wins when names repeat.
      if (same_name(p.info->npszName, name)) return p;
      continue;
    }
    for (const StandardName& s : kStandardNames) {
      // A standard number that the table does not name cannot be found by name, though it still
      // keeps its position in the list.
      if (s.number == p.standard && same_name(s.name, name)) return p;
    }
  }
  return std::nullopt;
}

std::vector<const vb::EVENTINFO*> events(const vb::MODEL* model) {
  std::size_t n = std::min(count_entries(model->npeventlist), kMaxEntries);
  // A null list gives a count of 0 and so an empty vector.
  return {model->npeventlist, model->npeventlist + n};
}

int find_event(const vb::MODEL* model, std::string_view name) {
  std::vector<const vb::EVENTINFO*> list = events(model);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (same_name(list[i]->npszName, name)) return static_cast<int>(i);
  }
  return -1;
}

} // namespace melodi::vbhost
