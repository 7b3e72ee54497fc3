// The call recorder: the device's list of the current frame's calls, and
// recorder.h's functions that turn it on, read it and clear it.
#include "device.h"

#include <cstring>

namespace standin {
namespace d3d9 {

void CallRecorder::setOn(bool on) {
    on_ = on;
    clear();
}

void CallRecorder::clear() {
    calls_.clear();
    frameEnded_ = false;
}

RecordedCall& CallRecorder::add(const char* name, HRESULT result) {
    if (frameEnded_) {
        clear();
    }
    calls_.emplace_back();
    RecordedCall& call = calls_.back();
    call.name = name;
    call.result = result;
    // A frame ends with Present.
    frameEnded_ = std::strcmp(name, "Present") == 0;
    return call;
}

void CallRecorder::addArgument(RecordedCall& call, const D3DMATRIX* matrix) {
    call.args.push_back(matrix != nullptr ? 1.0 : 0.0);
    if (matrix != nullptr) {
        call.hasMatrix = true;
        call.matrix = *matrix;
    }
}

void CallRecorder::addArgument(RecordedCall& call, D3DPRESENT_PARAMETERS* pp) {
    call.args.push_back(pp != nullptr ? 1.0 : 0.0);
    if (pp != nullptr) {
        call.hasPresentParameters = true;
        call.presentParameters = *pp;
    }
}

} // namespace d3d9

void setRecording(IDirect3DDevice9* device, bool on) {
    if (device != nullptr) {
        d3d9::asDevice(device)->recorder().setOn(on);
    }
}

const std::vector<RecordedCall>& recordedCalls(IDirect3DDevice9* device) {
    static const std::vector<RecordedCall> none;
    return device != nullptr ? d3d9::asDevice(device)->recorder().calls() : none;
}

void clearRecording(IDirect3DDevice9* device) {
    if (device != nullptr) {
        d3d9::asDevice(device)->recorder().clear();
    }
}

} // namespace standin
