/*
 * Defines the listener's virtual destructor out of line, in this source file.
 */
#include "utils/model_listener.h"

ModelListener::~ModelListener() = default;
