// The settings store as dispatcher commands, for the window shell and the
// interface. Their names start with "store." and so never meet one of the
// ten core commands.
//
// Every command takes `path`: the store's file name inside the
// application-data folder, such as "settings.json". It must be a plain file
// name: a folder part, "." or ".." is refused, so a page can never make the
// store read or write elsewhere.
//
//   command        arguments              result
//   store.load     path                   null; opens the store (reads the file) unless open
//   store.reload   path                   null; reads the file again, unsaved changes dropped
//   store.save     path                   null; writes the file now
//   store.has      path, key              boolean
//   store.get      path, key              {"exists": boolean, "value": the value or null}
//   store.set      path, key, value       null; `value` is any JSON value, null included
//   store.delete   path, key              boolean: the key was there
//   store.clear    path                   null
//   store.keys     path                   array of keys, in the file's order
//   store.values   path                   array of values, in key order
//   store.entries  path                   array of [key, value] pairs, in key order
//   store.length   path                   number of keys
//
// store.load, store.reload and store.save run on a blocking worker; the
// others answer on the calling thread, in call order, and never wait for
// the disk. Every command except load and reload fails with a message while
// the store is not open, so a caller waits for store.load to answer before
// it uses the store. A missing or blank file opens an empty store; a file
// that cannot be read or is not one JSON object fails the load, and that
// store never writes. Changes (set, delete, clear) are written about 100 ms
// after the last one; closing the dispatcher writes what is still unsaved.
// The file keeps its key order and a new key goes last. (Objects inside a
// value arrive through the dispatcher's arguments, which sort their keys.)
// Errors are sentences for the user, like every command's.
#pragma once

#include "lib/dispatcher.h"
#include "lib/settings_store.h"

namespace vellamir {

// Registers the store commands over one set of stores, which lives as long
// as the dispatcher's commands.
void register_store_commands(Dispatcher& dispatcher, SettingsStores::Options options = {});

}  // namespace vellamir
