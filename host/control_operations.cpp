// The host's control operations: value changes, readings and steps go to the controls; the
// saved state travels as the host's blocks.
#include <cstring>

#include "host/plug_in.h"

namespace {

const char kFrameSizeWarning[] = "WARNING: Korvan FrameSize must be pot 2!!";

// The saved state's blocks as HOST_SAVE_BLOCK and HOST_LOAD_BLOCK calls.
class HostBlocks : public StateBlocks {
 public:
  explicit HostBlocks(PlugIn& effect) : effect_(effect) {}
  void Save(const void* data, int32_t size) override {
    effect_.CallHost(HOST_SAVE_BLOCK, size, reinterpret_cast<intptr_t>(data));
  }
  void Load(void* data, int32_t size) override {
    effect_.CallHost(HOST_LOAD_BLOCK, size, reinterpret_cast<intptr_t>(data));
  }

 private:
  PlugIn& effect_;
};

}  // namespace

int32_t PlugIn::SetControlValue(int32_t id, void* value) {
  return controls.SetValue(id, value);
}

int32_t PlugIn::GetControlValue(int32_t id, void* value) {
  if (value == nullptr) return 0;
  // While the host frame is not a power of two, the frame size control shows the warning.
  if (id == 0 && !frameSizeValid) {
    std::memcpy(value, kFrameSizeWarning, sizeof kFrameSizeWarning);
    return 1;
  }
  return controls.GetValue(id, value);
}

int32_t PlugIn::StepControlValue(int32_t a, int32_t b, int32_t id, void* value) {
  if (a != 2 || b != 1) return 0;
  return controls.StepValue(id, value);
}

void PlugIn::SaveState() {
  HostBlocks blocks(*this);
  controls.SaveState(blocks);
}

void PlugIn::LoadState() {
  HostBlocks blocks(*this);
  controls.LoadState(blocks);
}
