/*
 * Defines the out-of-line virtual destructor of the base every listener list derives from.
 */
#include "utils/callback_container.h"

CallbackContainerBase::~CallbackContainerBase() = default;
