// DefineControls: the controls of the catalogue as the host's records, in registration order.
#include "controls/control_catalogue.h"
#include "host/control_records.h"
#include "host/plug_in.h"

namespace {

int32_t ValueTypeOf(ValueForm form) {
  switch (form) {
    case ValueForm::Double:
      return VT_DOUBLE;
    case ValueForm::Switch:
      return VT_SWITCH;
    case ValueForm::Triple:
      return VT_DOUBLE3;
    default:
      return VT_INT;
  }
}

// The scratch storage of one registration: the host copies what it keeps during the call.
struct Registration {
  ControlRecord record;
  RangeInfo range;
  ButtonInfo button;
  ToggleInfo toggle;
  TripleInfo triple;
  ListInfo list;
  ListEntry entries[8];
};

}  // namespace

void PlugIn::DefineControls() {
  Registration scratch;
  for (int i = 0; i < ShownControlCount(); ++i) {
    const ControlInfo& entry = ShownControl(i);
    // The frame size control is the warning text while the host frame is not a power of two.
    const int32_t valueType = entry.id == 0 && !frameSizeValid ? VT_TEXT : ValueTypeOf(entry.form);
    const std::string label = entry.label != nullptr ? entry.label : controls.Label(entry.id);
    ControlRecord& record = scratch.record;
    BuildControlRecord(record, entry.id, label.c_str(), valueType, controls.Enabled(entry.id));

    switch (entry.presentation) {
      case Presentation::Hidden:
      case Presentation::Plain:
        break;
      case Presentation::Range:
        BuildRangeInfo(scratch.range, entry.shownMaximum, entry.shownMinimum);
        record.info = &scratch.range;
        break;
      case Presentation::Button:
        BuildButtonInfo(scratch.button, entry.text1);
        record.info = &scratch.button;
        break;
      case Presentation::Toggle:
        BuildToggleInfo(scratch.toggle, entry.text1, entry.text2);
        record.info = &scratch.toggle;
        break;
      case Presentation::Triple:
        BuildTripleInfo(scratch.triple);
        record.info = &scratch.triple;
        break;
      case Presentation::List:
        BuildListInfo(scratch.list, scratch.entries, entry.entries->count, entry.entries->texts,
                      entry.entries->values);
        record.info = &scratch.list;
        break;
    }
    // The host tells push buttons from every other control by the argument a.
    const int32_t addArgument = entry.presentation == Presentation::Button ? 0 : 1;
    CallHost(HOST_ADD_CONTROL, addArgument, reinterpret_cast<intptr_t>(&record));
  }
}
