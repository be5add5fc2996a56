// The precompiled headers of one kind of target are made with this empty source.
