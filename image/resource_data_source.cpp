/*
 * Opens a named embedded resource by attaching its bytes to the source; a resource not found, or
 * found without data, logs a debug line and fails.
 */
#include "diag/message_output.h"
#include "image/data_source.h"
#include "platform/resources.h"

bool ResourceDataSource::open() {
    const EmbeddedResource* resource = findEmbeddedResource(name);
    if (!resource) {
        debugOutput('f', "Unable to find resource %s", name);
        return false;
    }
    if (!resource->data) {
        debugOutput('f', "Unable to load resource %s", name);
        return false;
    }
    attach(resource->data, resource->size);
    return true;
}
