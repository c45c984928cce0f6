#pragma once
// A file layer for SQLite that joins consecutive writes and reads.
//
// A save rewrites every page of the record table: SQLite writes each page to
// the rollback journal in three pieces and then each page to the database
// file, one system call per piece, some fifty thousand calls for a vault of
// 20,000 entities. This layer sits on the system's default layer and holds
// writes that continue one another in a buffer, handing them on as one write
// before anything else is done with the file: before every read, flush to
// disk, size query or change, lock change, file control and close. Nothing
// is reported written to stable storage that is not: every flush to disk
// first hands on what is held, so the durability settings of the schema keep
// their meaning, and a process that ends meanwhile loses only writes that no
// flush had promised yet, as an operating system crash would. Reads of the
// database file are likewise served from runs read ahead in one call, kept
// only while this connection holds a lock on the file, so no other
// connection can have changed them.

namespace store {

// The name under which the layer is registered (once, on first use); not
// the default layer.
const char* batched_vfs_name();

}  // namespace store
