/*
 * Creates a short-lived Vulkan instance, reads the 2D image limit of each physical device it lists
 * and keeps the smallest. The instance depends on the loaded library, so release runs in reverse
 * order: the instance is destroyed before the loader is unloaded.
 */
#include "render/texture_limit.h"

#include <SDL3/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <vector>

namespace render {

std::optional<uint32_t> driver_texture_side(std::string_view driver_name) {
    if (driver_name != "vulkan" || !SDL_Vulkan_LoadLibrary(nullptr)) return std::nullopt;
    // The loader SDL already uses, through its own entry point: nothing more is linked.
    const auto get = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
    std::optional<uint32_t> side;
    // vkCreateInstance is looked up with a null instance because none exists yet; the later
    // lookups need the created one.
    const auto create = get ? reinterpret_cast<PFN_vkCreateInstance>(get(nullptr, "vkCreateInstance")) : nullptr;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (create && create(&info, nullptr, &instance) == VK_SUCCESS) {
        const auto enumerate =
            reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(get(instance, "vkEnumeratePhysicalDevices"));
        const auto properties =
            reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(get(instance, "vkGetPhysicalDeviceProperties"));
        const auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(get(instance, "vkDestroyInstance"));
        uint32_t count = 0;
        if (enumerate && properties && enumerate(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
            std::vector<VkPhysicalDevice> devices(count);
            // VK_INCOMPLETE is positive and passes too; `count` then holds the number of handles
            // written, so the loop reads only those.
            if (enumerate(instance, &count, devices.data()) >= VK_SUCCESS)
                for (uint32_t i = 0; i < count; ++i) {
                    VkPhysicalDeviceProperties found{};
                    properties(devices[i], &found);
                    // UINT32_MAX stands in before the first device: limits of 16384 and then 8192
                    // give 8192.
                    side = std::min(side.value_or(UINT32_MAX), found.limits.maxImageDimension2D);
                }
        }
        if (destroy) destroy(instance, nullptr);
    }
    SDL_Vulkan_UnloadLibrary();
    // A limit of zero counts as no answer.
    if (side == 0u) return std::nullopt;
    return side;
}

}  // namespace render
