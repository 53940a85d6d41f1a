#pragma once
// The form of device code that the GPU driver takes. The GPU device picks it from the driver's
// name; the shader pipeline only reads it.

namespace render {

enum class ShaderBackend {
    Msl,    // Metal Shading Language text ("metal")
    Dxbc,   // Direct3D bytecode, from HLSL ("direct3d12")
    Spirv,  // every other driver
};

}  // namespace render
