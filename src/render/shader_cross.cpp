// Reflection and the Metal and HLSL writers, through SPIRV-Cross's C interface.
#include <fmt/format.h>
#include <spirv_cross/spirv_cross_c.h>

#include <memory>

#include "render/shader_rewrite.h"
#include "render/shader_translator.h"

namespace render::shader {
namespace {

// Destroying the context also frees what SPIRV-Cross allocated through it: the parsed IR, the
// compiler, the generated text and the reflection lists. Nothing else in these functions needs a
// release call.
struct ContextDeleter {
    void operator()(spvc_context context) const { spvc_context_destroy(context); }
};
using Context = std::unique_ptr<spvc_context_s, ContextDeleter>;

// The compiler handle belongs to the context, so it has no deleter and is valid while this object,
// or the one it was moved into, is alive. A move keeps the context at the same address, so the
// handle survives it.
struct Compiler {
    Context context;
    spvc_compiler compiler = nullptr;
};

// Returns a copy, because the C string belongs to the context, and callers destroy that context as
// they return the error.
std::string last_error(const Context& context) { return spvc_context_get_last_error_string(context.get()); }

// Parses the SPIR-V words and creates a compiler for one target; reflection passes
// SPVC_BACKEND_NONE, which can answer queries but writes no source.
base::Result<Compiler> make_compiler(std::span<const uint32_t> spirv, spvc_backend backend) {
    spvc_context raw = nullptr;
    if (spvc_context_create(&raw) != SPVC_SUCCESS) return base::fail("the shader translator could not start");
    // The context gets its owner before anything else can fail, so the error return below destroys
    // it too.
    Compiler out{Context(raw)};
    spvc_parsed_ir ir = nullptr;
    // Take-ownership mode moves the IR into the compiler instead of copying it, so `ir` must not
    // be used for a second compiler.
    if (spvc_context_parse_spirv(raw, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(raw, backend, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &out.compiler) !=
            SPVC_SUCCESS)
        return base::fail(last_error(out.context));
    return out;
}

// The list lives in the context, so the span must not outlive the Compiler it was queried from. A
// failed query gives an empty span, which callers see as a stage without such resources.
std::span<const spvc_reflected_resource> resources_of(spvc_compiler compiler, spvc_resource_type type) {
    spvc_resources resources = nullptr;
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS ||
        spvc_resources_get_resource_list_for_type(resources, type, &list, &count) != SPVC_SUCCESS)
        return {};
    return {list, count};
}

bool is_float(spvc_basetype type) {
    return type == SPVC_BASETYPE_FP16 || type == SPVC_BASETYPE_FP32 || type == SPVC_BASETYPE_FP64;
}

// Scalars, vectors and 4x4 matrices; anything else has no slot.
std::optional<UniformSlot> element_slot(spvc_type type) {
    const spvc_basetype base = spvc_type_get_basetype(type);
    if (base == SPVC_BASETYPE_STRUCT) return std::nullopt;
    const unsigned columns = spvc_type_get_columns(type);
    const unsigned size = spvc_type_get_vector_size(type);
    UniformSlot slot;
    // Integers and the int members that stand for bools are marked, since their bytes hold an
    // integer and not a float's bit pattern.
    slot.is_int = !is_float(base);
    // A scalar has vector size 1 and a vec3 has 3, so the size is the component count. An array
    // member reports its element's shape here; count and stride are filled in by the caller.
    if (columns == 1) {
        slot.components = size;
    } else if (columns == 4 && size == 4) {
        // A mat4 is 4 columns of 4, hence 16 components. A mat3 falls through to no slot, since
        // UniformSlot has no way to describe its padded columns.
        slot.components = 16;
        slot.is_int = false;
    } else {
        return std::nullopt;
    }
    return slot;
}

SpvExecutionModel model_of(Stage stage) {
    return stage == Stage::Vertex ? SpvExecutionModelVertex : SpvExecutionModelFragment;
}

}  // namespace

// Finds the stage's uniform block by its descriptor set, the number that rewrite_stage wrote into
// the block's layout, and maps member names to slots. A stage without such a block returns the
// result as it was constructed, not an error.
base::Result<UniformBlock> reflect_uniform_block(std::span<const uint32_t> spirv, Stage stage) {
    Compiler c = TRY(make_compiler(spirv, SPVC_BACKEND_NONE));
    UniformBlock out;
    for (const spvc_reflected_resource& block : resources_of(c.compiler, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)) {
        if (spvc_compiler_get_decoration(c.compiler, block.id, SpvDecorationDescriptorSet) != uniform_set(stage))
            continue;
        // The base type id names the struct itself, without pointer or array wrappers; member
        // names and offsets are recorded on that id.
        spvc_type type = spvc_compiler_get_type_handle(c.compiler, block.base_type_id);
        if (spvc_type_get_basetype(type) != SPVC_BASETYPE_STRUCT) return out;
        size_t size = 0;
        if (spvc_compiler_get_declared_struct_size(c.compiler, type, &size) != SPVC_SUCCESS)
            return base::fail(last_error(c.context));
        // The size is taken before members are filtered, so a member that gets no slot below still
        // counts towards it.
        out.block_size = static_cast<uint32_t>(size);
        for (unsigned i = 0; i < spvc_type_get_num_member_types(type); ++i) {
            const char* name = spvc_compiler_get_member_name(c.compiler, block.base_type_id, i);
            if (!name || !*name) continue;
            spvc_type member = spvc_compiler_get_type_handle(c.compiler, spvc_type_get_member_type(type, i));
            auto slot = element_slot(member);
            if (!slot) continue;
            const unsigned dimensions = spvc_type_get_num_array_dimensions(member);
            // A slot holds a single count and stride, so an array of arrays can't be described and
            // is left out of the map.
            if (dimensions > 1) continue;
            if (dimensions == 1) {
                // A dimension set by a specialization constant reports a constant's id instead of
                // a length, so it can't serve as a count.
                if (!spvc_type_array_dimension_is_literal(member, 0)) continue;
                slot->count = spvc_type_get_array_dimension(member, 0);
                // Under std140 an array's elements are at least 16 bytes apart: `float w[4]` gives
                // count 4 and stride 16, not 4.
                if (spvc_compiler_type_struct_member_array_stride(c.compiler, type, i, &slot->stride) != SPVC_SUCCESS)
                    continue;
            }
            if (spvc_compiler_type_struct_member_offset(c.compiler, type, i, &slot->offset) != SPVC_SUCCESS)
                continue;
            // A bool uniform is stored under its rewritten name, so `lit` is found as `_b_lit`.
            out.uniforms[name] = *slot;
        }
        return out;
    }
    return out;
}

// Turns validated SPIR-V into MSL or HLSL text with resource slots fixed by hand, so they follow
// the sampler order and not the writer's own numbering. A backend other than Msl is written as
// HLSL. `sampler_count` must be the number of samplers the rewrite gave this stage, since pairs
// past it get no slot here.
base::Result<WrittenSource> write_source(std::span<const uint32_t> spirv, Stage stage, ShaderBackend backend,
                                         size_t sampler_count) {
    const bool msl = backend == ShaderBackend::Msl;
    Compiler c = TRY(make_compiler(spirv, msl ? SPVC_BACKEND_MSL : SPVC_BACKEND_HLSL));
    const uint32_t textures = sampler_set(stage), block = uniform_set(stage);
    spvc_compiler_options options = nullptr;
    if (spvc_compiler_create_compiler_options(c.compiler, &options) != SPVC_SUCCESS)
        return base::fail(last_error(c.context));
    // HLSL vertex inputs carry the semantic the GPU device names them by.
    std::vector<std::string> semantics;
    if (msl) {
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_MSL_VERSION, SPVC_MAKE_MSL_VERSION(2, 1, 0));
        // Maps one set and binding of the SPIR-V to Metal's separate buffer, texture and sampler
        // index spaces. The callers pass 0 for the indices that the resource kind doesn't use.
        auto bind = [&](uint32_t set, uint32_t binding, uint32_t buffer, uint32_t texture, uint32_t sampler) {
            spvc_msl_resource_binding b;
            spvc_msl_resource_binding_init(&b);
            b.stage = model_of(stage);
            b.desc_set = set;
            b.binding = binding;
            b.msl_buffer = buffer;
            b.msl_texture = texture;
            b.msl_sampler = sampler;
            spvc_compiler_msl_add_resource_binding(c.compiler, &b);
        };
        bind(block, 0, 0, 0, 0);
        // The rewrite gave sampler j the bindings 2j for its texture and 2j + 1 for its sampler
        // state. For j = 1, binding 2 becomes texture 1 and binding 3 becomes sampler 1.
        for (uint32_t j = 0; j < sampler_count; ++j) {
            bind(textures, 2 * j, 0, j, 0);
            bind(textures, 2 * j + 1, 0, 0, j);
        }
    } else {
        // Shader model 5.1 is the first with register spaces, which the bindings below depend on.
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_HLSL_SHADER_MODEL, 51);
        // The member pointer selects which mapping to fill, cbv, srv or sampler, so one lambda
        // serves the three register classes.
        auto bind = [&](uint32_t set, uint32_t binding, spvc_hlsl_resource_binding_mapping spvc_hlsl_resource_binding::*
                                                              slot, uint32_t space, uint32_t reg) {
            spvc_hlsl_resource_binding b;
            spvc_hlsl_resource_binding_init(&b);
            b.stage = model_of(stage);
            b.desc_set = set;
            b.binding = binding;
            (b.*slot).register_space = space;
            (b.*slot).register_binding = reg;
            spvc_compiler_hlsl_add_resource_binding(c.compiler, &b);
        };
        bind(block, 0, &spvc_hlsl_resource_binding::cbv, block, 0);
        // The register space repeats the descriptor set. In the fragment stage, sampler 1 becomes
        // t1 and s1 in space2, and the uniform block is b0 in space3.
        for (uint32_t j = 0; j < sampler_count; ++j) {
            bind(textures, 2 * j, &spvc_hlsl_resource_binding::srv, textures, j);
            bind(textures, 2 * j + 1, &spvc_hlsl_resource_binding::sampler, textures, j);
        }
        if (stage == Stage::Vertex) {
            const auto inputs = resources_of(c.compiler, SPVC_RESOURCE_TYPE_STAGE_INPUT);
            // All strings are built before the first c_str() is taken, because growth of the
            // vector can move short strings and leave earlier pointers dangling. An input at
            // location 3 gets the semantic LOC3.
            for (const spvc_reflected_resource& input : inputs)
                semantics.push_back(
                    fmt::format("LOC{}", spvc_compiler_get_decoration(c.compiler, input.id, SpvDecorationLocation)));
            for (size_t i = 0; i < inputs.size(); ++i) {
                const spvc_hlsl_vertex_attribute_remap remap{
                    spvc_compiler_get_decoration(c.compiler, inputs[i].id, SpvDecorationLocation),
                    semantics[i].c_str()};
                spvc_compiler_hlsl_add_vertex_attribute_remap(c.compiler, &remap, 1);
            }
        }
    }
    const char* text = nullptr;
    // The options and bindings have to be in place before the compile call, which reads them. The
    // text it returns belongs to the context.
    if (spvc_compiler_install_compiler_options(c.compiler, options) != SPVC_SUCCESS ||
        spvc_compiler_compile(c.compiler, &text) != SPVC_SUCCESS)
        return base::fail(last_error(c.context));
    // Metal doesn't accept `main` as an entry name, so the writer renames it, and the pipeline
    // must be created with the name reported here.
    const char* entry = spvc_compiler_get_cleansed_entry_point_name(c.compiler, "main", model_of(stage));
    WrittenSource out{text, entry && *entry ? entry : (msl ? "main_" : "main")};
    return out;
}

}  // namespace render::shader
