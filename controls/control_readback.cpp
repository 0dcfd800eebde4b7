// GetControlValue: the current value of a control, in the form of its value type.
#include <cstring>

#include "controls/control_values.h"
#include "host/plug_in.h"

namespace {

const char kFrameSizeWarning[] = "WARNING: Korvan FrameSize must be pot 2!!";

void WriteShelf(void* value, const ShelvingParams& shelf) {
  WriteDouble(value, shelf.frequency, 0);
  WriteDouble(value, shelf.gainDb, 1);
  WriteDouble(value, static_cast<double>(shelf.order), 2);
}

}  // namespace

int32_t PlugIn::GetControlValue(int32_t id, void* value) {
  if (value == nullptr) return 0;
  switch (id) {
    case 0:
      if (frameSizeValid) {
        WriteInt(value, internalFrameSize);
      } else {
        std::memcpy(value, kFrameSizeWarning, sizeof kFrameSizeWarning);
      }
      return 1;
    case 1:
      WriteDouble(value, alphaSnr);
      return 1;
    case 2:
      WriteDouble(value, sgLinear);
      return 1;
    case 3:
      WriteDouble(value, sgExponent);
      return 1;
    case 4:
      WriteInt(value, historyLength);
      return 1;
    case 5:
      WriteInt(value, speechModel);
      return 1;
    case 6:
      WriteDouble(value, cleanPowerSmooth);
      return 1;
    case 7:
      WriteDouble(value, outputGainDb);
      return 1;
    case 8:
      WriteInt(value, bypass);
      return 1;
    case 9:
      WriteDouble(value, biasFactor);
      return 1;
    case 10:
      WriteInt(value, fixedBias);
      return 1;
    case 11:
      WriteDouble(value, biasSmooth);
      return 1;
    case 12:
      WriteDouble(value, kaiserParam);
      return 1;
    case 13:
      WriteInt(value, channelCount);
      return 1;
    case 14:
      WriteInt(value, psdSmoothing);
      return 1;
    case 15:
      std::memcpy(value, bandGainsDb, sizeof bandGainsDb);
      return 1;
    case 16:
      std::memcpy(value, bandNominalFreqs, sizeof bandNominalFreqs);
      return 1;
    case 17:
      WriteInt(value, bandWeightsOn);
      return 1;
    case 18:
      WriteDouble(value, lowThresholdDb);
      return 1;
    case 19:
      WriteInt(value, gainSmoothing);
      return 1;
    case 20:
      WriteDouble(value, gainTimeSmooth);
      return 1;
    case 21:
      WriteDouble(value, irTimeSmooth);
      return 1;
    case 22:
      WriteDouble(value, transientSeconds);
      return 1;
    case 24:
      WriteInt(value, shelvingPosition);
      return 1;
    case 25:
      WriteShelf(value, lpShelf);
      return 1;
    case 26:
      WriteShelf(value, hpShelf);
      return 1;
    default:  // 23, 27, 28, 29: push buttons have no value
      return 0;
  }
}
