/*
 * Finds the PlugIn member that holds a control's value from the control's id. Two constant tables
 * pair ids with member pointers, one for doubles with their limits and one for integers, and a
 * shared template searches either from the front. An id is in one table at most, and one in
 * neither, such as 0, gives null from both lookups.
 */
#include "controls/control_fields.h"

#include <limits>

namespace {

// As an upper limit, infinity leaves a clamp open on that side.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

const DoubleField kDoubleFields[] = {
    {1, &PlugIn::alphaSnr, 0.0, 1.0},
    {2, &PlugIn::sgLinear, 0.0, kUnbounded},  // negative values become 0
    {3, &PlugIn::sgExponent, 0.0, kUnbounded},
    {6, &PlugIn::cleanPowerSmooth, 0.0, 1.0},
    {7, &PlugIn::outputGainDb, -48.0, 48.0},
    {9, &PlugIn::biasFactor, 1.0, 50.0},  // 50, although the range shown reaches 100
    {11, &PlugIn::biasSmooth, 0.0, 1.0},
    {12, &PlugIn::kaiserParam, 0.0, kUnbounded},
    {18, &PlugIn::lowThresholdDb, -200.0, 0.0},
    {20, &PlugIn::gainTimeSmooth, 0.0, 1.0},
    {21, &PlugIn::irTimeSmooth, 0.0, 1.0},
    {22, &PlugIn::transientSeconds, 0.0, 20.0},
};

const IntField kIntFields[] = {
    {4, &PlugIn::historyLength},  {5, &PlugIn::speechModel},    {8, &PlugIn::bypass},
    {10, &PlugIn::fixedBias},     {13, &PlugIn::channelCount},  {14, &PlugIn::psdSmoothing},
    {17, &PlugIn::bandWeightsOn}, {19, &PlugIn::gainSmoothing}, {24, &PlugIn::shelvingPosition},
};

// The array reference carries the table's length, so a new row needs no count changed.
template <typename Field, size_t Count>
const Field* Find(const Field (&fields)[Count], int32_t id) {
  for (const Field& field : fields) {
    if (field.id == id) return &field;
  }
  return nullptr;
}

}  // namespace

const DoubleField* FindDoubleField(int32_t id) {
  return Find(kDoubleFields, id);
}
const IntField* FindIntField(int32_t id) {
  return Find(kIntFields, id);
}
