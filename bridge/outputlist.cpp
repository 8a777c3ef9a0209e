// The host's output slots for the duration of one call.
#include "bridge/bridge.h"
#include "runtime/errors.h"

namespace kelvora {

thread_local mxArray** gArgoutList = nullptr;
thread_local int gMaxNargOut = 0;
thread_local int* gArgoutCounterPtr = nullptr;

// After this, the two functions below stop in Bug until mexInitOutputList has run again.
void mexResetOutputList() {
  gArgoutList = nullptr;
  gMaxNargOut = 0;
  gArgoutCounterPtr = nullptr;
}

void mexInitOutputList(int n, int* counter, mxArray** slots) {
  if (counter == nullptr || slots == nullptr) Bug("mexInitOutputList() called with NULL pointer");
  gArgoutList = slots;
  gMaxNargOut = n;
  gArgoutCounterPtr = counter;
  *counter = 0;
  // Every requested output exists, even when no result is placed there.
  for (int i = 0; i < n; i++) slots[i] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

int mexAddArrayToOutputList(mxArray* array, uint16_t position) {
  if (gArgoutList == nullptr || gArgoutCounterPtr == nullptr)
    Bug("mexAddArrayToOutputList() called without first calling mexInitOutputList()");
  if (array == nullptr) Bug("mexAddArrayToOutputList() called with NULL array pointer");
  // A refused position, such as 3 when two outputs were requested, returns 0 with the array
  // neither stored nor destroyed, so it stays with the caller.
  if (position == 0 || position > gMaxNargOut) return 0;
  // The counter is the highest position filled, not a count: placing only position 3 makes the
  // next position 4, while 1 and 2 keep their empty matrices.
  if (*gArgoutCounterPtr < position) *gArgoutCounterPtr = position;
  mxArray*& slot = gArgoutList[position - 1];
  // Putting the same array in its slot again must not destroy it, or the slot would point to freed
  // memory.
  if (slot != nullptr && slot != array) mxDestroyArray(slot);
  slot = array;
  return 1;
}

uint16_t mexGetNextOutputPosition() {
  if (gArgoutList == nullptr || gArgoutCounterPtr == nullptr)
    Bug("mexGetNextOutputPosition() called without first calling mexInitOutputList()");
  return static_cast<uint16_t>(*gArgoutCounterPtr + 1);
}

}  // namespace kelvora
